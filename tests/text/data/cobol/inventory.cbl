       IDENTIFICATION DIVISION.
       PROGRAM-ID. INVENTORY.
      *> STOCK LEVELS PER WAREHOUSE.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       01  STOCK-TABLE.
           05  WAREHOUSE OCCURS 4 TIMES.
               10  WH-CODE         PIC X(3).
               10  WH-ITEMS.
                   15  ITEM-COUNT  PIC 9(5) BINARY.
                   15  ITEM-VALUE  PIC S9(9)V99 VALUE -1.
               10  WH-OPEN         PIC X VALUE 'Y'.
           05  TABLE-SIZE          PIC 99 VALUE 4.
       01  MESSAGES.
           05  MSG-TEXT            PIC X(40) VALUE "STOCK REPORT".
           05  MSG-LEN             PIC S9(4) BINARY VALUE ZERO.
       77  IDX                     PIC 9(2).
       77  SUB-PTR                 POINTER.
       LINKAGE SECTION.
       01  LK-AREA.
           05  LK-CODE             PIC X(3).
       PROCEDURE DIVISION USING LK-AREA.
       MAIN-PARA.
           MOVE 1 TO IDX.
           PERFORM COUNT-PARA UNTIL IDX > 4.
           IF ITEM-COUNT (1) IS EQUAL TO ZERO
               DISPLAY MSG-TEXT
           END-IF.
           MULTIPLY 2 BY ITEM-COUNT (2).
           GOBACK.
       COUNT-PARA.
           ADD 1 TO IDX.
