  /* Pairs the macro argument's spelling, as a string, with the MachO constant of that name. */
  io.enumCase(value, #LCName, MachO::LCName);
