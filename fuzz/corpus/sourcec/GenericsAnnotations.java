import java.util.*;
@SuppressWarnings("unchecked")
public class G<T extends Comparable<T>> {
  enum Op { ADD { int f() { return 1; } }, SUB; int g() { return 2; } }
  enum Dir { UP, DOWN }
  static <E> E first(List<E> xs) { return xs.get(0); }
  Map<String, List<Integer>> m = new HashMap<>();
  @Override public String toString() { return a < b >> c ? "x" : "y"; }
}
