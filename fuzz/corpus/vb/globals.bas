Attribute VB_Name = "Globals"
Option Explicit

Public Declare Function GetTickCount Lib "kernel32" () As Long
Private Declare Function GetPrivateProfileString Lib "kernel32" Alias "GetPrivateProfileStringA" _
    (ByVal lpApplicationName As String, ByVal lpKeyName As Any, ByVal lpDefault As String, _
    ByVal lpReturnedString As String, ByVal nSize As Long, ByVal lpFileName As String) As Long

Public Const MAX_ITEMS = 100
Public Const APP_TITLE As String = "Ledger"

Type LogEntry
    When As Date
    Text As String * 80
    Codes(1 To 4) As Integer
End Type

Enum Level
    Info = 0
    Warning = 1
    Failure = &H10
End Enum

Public Sub WriteLog(ByVal Path As String, ByVal Message As String)
    Dim f As Integer
    On Error GoTo Failed
    f = FreeFile
    Open Path For Append Access Write As #f
    Print #f, Format$(Now, "yyyy-mm-dd hh:nn:ss"); " "; Message
    Close #f
    Exit Sub
Failed:
    Resume Next
End Sub

Public Function ReadAll(ByVal Path As String) As String
    Dim f As Integer, s As String, lines() As String
    ReDim lines(0)
    f = FreeFile
    Open Path For Input As #f
    Do While Not EOF(f)
        Line Input #f, s
        ReDim Preserve lines(UBound(lines) + 1)
        lines(UBound(lines)) = s
    Loop
    Close #f
    Select Case UBound(lines)
        Case 0
            ReadAll = ""
        Case 1, 2
            ReadAll = lines(1)
        Case Else
            ReadAll = Join(lines, vbCrLf)
    End Select
End Function
