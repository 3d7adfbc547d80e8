/* A tiny loadable module: one function the library tests look up and call. */
int HostTestModuleAnswer(void) { return 42; }
