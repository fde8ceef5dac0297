/* A library that calls a function only a newer build of its dependency has:
   on Linux GLIBC_2.99 of a stand-in libc.so.6 (future_libc.c), on Windows
   orvel_future_call of host_test_future.dll (future_dll.c). */
int orvel_future_call(void);
int orvel_needs_future(void) { return orvel_future_call(); }
