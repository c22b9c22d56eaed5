// Command line to a running program.
int main() { return 0; }
