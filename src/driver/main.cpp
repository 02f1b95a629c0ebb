// grovan: the program's entry point.
int main() { return 0; }
