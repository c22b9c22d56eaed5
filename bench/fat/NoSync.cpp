// Preloaded into the benchmark to measure Korvane's writing without the
// per-file flush to the disk, as mcopy writes (it never syncs).
extern "C" int fdatasync(int) { return 0; }
