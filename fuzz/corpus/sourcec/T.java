package a.b;
import java.util.*;
public class T extends Base implements I, J {
  static final int MAX = 10;
  public void run() throws IOException { Runnable r = new Runnable() { public void run() { } }; int[] x = new int[] { 1, 2 }; if (o instanceof String) x[0] = (int) y; }
}
