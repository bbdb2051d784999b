// The program each of corvane-sim's libraries is linked into alone, whole, with only the
// libraries it may use (sim/CMakeLists.txt): it runs nothing, it only has to link.
int main() { return 0; }
