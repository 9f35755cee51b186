// The floor for start-up: what any program pays from exec to its first byte on the
// terminal. Writes one byte, then waits for its input to end.
#include <unistd.h>

int main() {
    if (write(STDOUT_FILENO, "x", 1) != 1) return 1;
    char c;
    while (read(STDIN_FILENO, &c, 1) > 0) {
    }
    return 0;
}
