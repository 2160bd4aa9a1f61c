public class Main {
    int count;
}
