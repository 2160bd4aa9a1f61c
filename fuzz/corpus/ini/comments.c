/* a */
// b
int x;
