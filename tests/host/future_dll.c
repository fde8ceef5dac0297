/* Two builds of one DLL: the newer exports orvel_future_call as well, so a
   DLL linked against it imports a function that the older one lacks. */
#ifdef ORVEL_NEWER_DLL
__declspec(dllexport) int orvel_future_call(void) { return 0; }
#endif
__declspec(dllexport) int orvel_past_call(void) { return 0; }
