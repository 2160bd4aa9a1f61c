// Small Java programs for the debugger tests.
#pragma once

// Line 12 runs after k was set; bar is called from line 8.
inline const char* const kFooSource =
    "public class Foo {\n"
    "    int x = 5;\n"
    "    String s = \"hi there\";\n"
    "    public static void main(String[] args) {\n"
    "        Foo f = new Foo();\n"
    "        System.out.println(\"start\");\n"
    "        int unused = 0;\n"
    "        f.bar(3);\n"
    "    }\n"
    "    void bar(int n) {\n"
    "        int k = 7;\n"
    "        int m = k + n;\n"
    "        System.out.println(m);\n"
    "    }\n"
    "}\n";

// A program whose threads are known, stopped at line 13 in main once a
// worker of priority 3 sleeps and another waits for the monitor main holds
// (main waits for both, so nothing depends on time).
inline const char* const kThreadsSource =
    "public class Threads {\n"
    "    static final Object lock = new Object();\n"
    "    public static void main(String[] args) throws Exception {\n"
    "        Thread sleeper = new Thread(() -> { try { Thread.sleep(600000); } catch (InterruptedException e) { } }, \"Sleepy worker\");\n"
    "        sleeper.setDaemon(true);\n"
    "        sleeper.setPriority(3);\n"
    "        sleeper.start();\n"
    "        synchronized (lock) {\n"
    "            Thread blocked = new Thread(() -> { synchronized (lock) { } }, \"Blocked, on lock\");\n"
    "            blocked.setDaemon(true);\n"
    "            blocked.start();\n"
    "            while (blocked.getState() != Thread.State.BLOCKED || sleeper.getState() != Thread.State.TIMED_WAITING) Thread.sleep(1);\n"
    "            System.out.println(\"ready\");\n"
    "        }\n"
    "    }\n"
    "}\n";
