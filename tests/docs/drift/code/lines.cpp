// Three functions returning the constants 1, 2 and 3.
int First() { return 1; }
int Second() { return 2; }
int Third() { return 3; }
