VERSION 5.00
Object = "{831FDD16-0C5C-11D2-A9FC-0000F8754DA1}#2.0#0"; "MSCOMCTL.OCX"
Begin VB.Form frmMain 
   BorderStyle     =   3  'Fixed Dialog
   Caption         =   "Ledger"
   ClientHeight    =   3090
   ClientLeft      =   45
   ClientTop       =   330
   ClientWidth     =   4680
   BeginProperty Font 
      Name            =   "MS Sans Serif"
      Size            =   8.25
      Charset         =   0
      Weight          =   700
      Underline       =   0   'False
      Italic          =   0   'False
      Strikethrough   =   0   'False
   EndProperty
   LinkTopic       =   "Form1"
   ScaleHeight     =   3090
   ScaleWidth      =   4680
   StartUpPosition =   3  'Windows Default
   Begin VB.Frame fraKind 
      Caption         =   "Kind"
      Height          =   1215
      Left            =   240
      TabIndex        =   3
      Top             =   1200
      Width           =   2055
      Begin VB.OptionButton optKind 
         Caption         =   "Debit"
         Height          =   255
         Index           =   0
         Left            =   120
         TabIndex        =   4
         Top             =   360
         Width           =   1695
      End
      Begin VB.OptionButton optKind 
         Caption         =   "Credit"
         Height          =   255
         Index           =   1
         Left            =   120
         TabIndex        =   5
         Top             =   720
         Width           =   1695
      End
   End
   Begin VB.TextBox txtAmount 
      Height          =   285
      Left            =   1320
      TabIndex        =   1
      Text            =   "0.00"
      Top             =   240
      Width           =   1815
   End
   Begin VB.CommandButton cmdOK 
      Caption         =   "OK"
      Default         =   -1  'True
      Enabled         =   0   'False
      Height          =   375
      Left            =   3240
      TabIndex        =   2
      Top             =   2520
      Width           =   1215
   End
   Begin VB.PictureBox Picture1 
      Height          =   855
      Left            =   2640
      ScaleHeight     =   795
      ScaleWidth      =   1755
      TabIndex        =   6
      Top             =   1200
      Width           =   1815
   End
   Begin VB.Label lblAmount 
      Caption         =   "Amount:"
      Height          =   255
      Left            =   240
      TabIndex        =   0
      Top             =   270
      Width           =   975
   End
End
Attribute VB_Name = "frmMain"
Attribute VB_GlobalNameSpace = False
Attribute VB_Creatable = False
Attribute VB_PredeclaredId = True
Attribute VB_Exposed = False
Option Explicit

Private Sub cmdOK_Click()
    With txtAmount
        .Text = Format$(Val(.Text), "0.00")
        .SelStart = 0
    End With
    Unload Me
End Sub

Private Sub Form_Load()
    Dim i As Integer
    For i = 0 To optKind.UBound
        optKind(i).Value = False
    Next i
    If txtAmount.Text = "" Then txtAmount.Text = "0.00" Else cmdOK.Enabled = True
End Sub
