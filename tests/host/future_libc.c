/* Stands in for a C library newer than any system's: its one symbol has a
   version (see future_libc.map) that no real C library defines, so whatever
   links against it needs that version and cannot load. */
int orvel_future_call(void) { return 0; }
