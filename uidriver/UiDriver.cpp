// Takes no arguments and returns 0 on every call.
extern "C" __attribute__((visibility("default"))) int SayHello() { return 0; }
