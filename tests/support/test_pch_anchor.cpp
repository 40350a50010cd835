// Gives the precompiled header of the tests a target to be built in.
int main() { return 0; }
