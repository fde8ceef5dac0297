/* A library that needs GLIBC_2.99 of libc.so.6, as one built on a newer
   system needs that system's C library. */
int orvel_future_call(void);
int orvel_needs_future(void) { return orvel_future_call(); }
