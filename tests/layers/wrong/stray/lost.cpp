// A folder the table has no row for.
int Lost() { return 0; }
