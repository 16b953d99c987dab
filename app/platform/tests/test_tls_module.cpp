// A library with one thread-local word and nothing else, opened at run time, so that each
// thread's block of it is allocated on the thread's first use, with the thread's malloc.

extern "C" __attribute__((visibility("default"))) void** platformTestTlsSlot()
{
    static thread_local void* slot = nullptr;
    return &slot;
}
