% Three pages of a melody, one system each, for the PDF-to-TIFF conversion tests.
\version "2.24.0"
\header { tagline = ##f }
\paper { #(set-paper-size "a6") }
\relative c'' {
  c4 d e f | g a b c | \pageBreak
  c b a g | f e d c | \pageBreak
  e g c g | e c d e | \bar "|."
}
