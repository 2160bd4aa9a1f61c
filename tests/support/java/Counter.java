// Counts five rounds and prints a running total: the Java walks run it,
// debug it with a stop in the loop, and break it for compile errors.
public class Counter {
    public static void main(String[] args) {
        int total = 0;
        for (int round = 1; round <= 5; ++round) {
            total += round;
            System.out.println("round " + round + " total " + total);
        }
        System.out.println("done");
    }
}
