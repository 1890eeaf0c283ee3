/* SampleLibrary.c — a library for the loader's tests: one entry point that
** counts its calls, so a test sees whether a second load started afresh. */
static int calls;

__attribute__((visibility("default"))) int SampleEntry(int add)
{
    calls += add;
    return calls;
}
