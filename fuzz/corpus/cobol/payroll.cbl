       IDENTIFICATION DIVISION.
       PROGRAM-ID. PAYROLL.
      * THE PAY OF EVERY EMPLOYEE,
      * COMPUTED ONCE A MONTH.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       01  EMPLOYEE.
           05  EMP-NAME        PIC X(20).
           05  EMP-ID          PIC 9(6) VALUE 0.
           05  EMP-PAY.
               10  PAY-BASE    PIC S9(7)V99.
               10  PAY-HOURS   PIC 9(3) BINARY.
               10  PAY-RATE    PIC S9(4) BINARY VALUE 12.
           05  EMP-GRADE       PIC X.
       01  COUNTERS.
           05  I               PIC 9(4).
           05  TOTAL           PIC 9(9) VALUE ZERO.
       77  NEXT-PTR            POINTER.
       77  WS-DATE             PIC 9(8).
       PROCEDURE DIVISION.
       MAIN-PARA.
           MOVE SPACES TO EMP-NAME OF EMPLOYEE.
           ACCEPT WS-DATE FROM DATE.
           IF EMP-ID IS NOT GREATER THAN 100
               ADD PAY-BASE PAY-RATE TO TOTAL
           ELSE
               SUBTRACT PAY-RATE FROM PAY-BASE GIVING TOTAL
           END-IF.
           MULTIPLY PAY-RATE BY PAY-HOURS GIVING PAY-BASE.
           COMPUTE TOTAL = PAY-RATE * PAY-HOURS.  *> THE STAR BEFORE MULTIPLIES
           PERFORM CALC-PARA UNTIL I = 5.
           PERFORM CALC-PARA WITH TEST AFTER UNTIL I <> 5.
           PERFORM CALC-PARA THRU LAST-PARA.
           PERFORM VARYING I FROM 1 BY 1 UNTIL I > 10
               DISPLAY I
           END-PERFORM.
           CALL 'PAYSUB' USING EMP-ID TOTAL.
           DISPLAY "TOTAL " TOTAL.
           GOBACK.
       CALC-PARA.
           ADD 1 TO I.
           IF I = 1 OR I = 2 AND TOTAL = 0
               GO TO LAST-PARA
           END-IF.
       LAST-PARA.
           EXIT.
