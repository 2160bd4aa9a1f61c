Next
End Sub
Else
x = 1
END
Loop
