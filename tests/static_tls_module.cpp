// A module that takes static thread-local storage when it is loaded, as some libraries do: after
// it, the C library has little of the room it keeps for such storage of modules loaded later.
extern "C" __attribute__((visibility("default"))) char* KexstatsTouchStaticTls()
{
  __attribute__((tls_model("initial-exec"))) static thread_local char taken[1600];
  taken[0] = 1;
  return taken;
}
