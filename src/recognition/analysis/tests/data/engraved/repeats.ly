% A piano piece on three forced systems of four measures each, a brace and a start bar on every
% system: an end repeat inside the first system, a double bar inside the second, a start and an
% end repeat inside the third, and a final bar.
\version "2.24.0"
\header { title = "Repeats" tagline = ##f }
\paper { page-count = 1 ragged-last = ##f }
\layout { \context { \Score \override NonMusicalPaperColumn.line-break-permission = ##f } }
upper = \relative c'' {
  \clef treble \key d \major \time 3/4
  \repeat volta 2 { d4 fis a | b2 a4 | } g4 fis e | d2. | \break
  e4 e fis | g2 fis4 \bar "||" e4 d cis | d2. | \break
  fis4 a d | \repeat volta 2 { cis2 b4 | a4 g e | } d2. |
  \bar "|."
}
lower = \relative c {
  \clef bass \key d \major \time 3/4
  \repeat volta 2 { d2. | g,2 a4 | } b4 a g | d'2. |
  cis2. | e2 d4 | a2 a4 | d2. |
  d2. | \repeat volta 2 { a2 g4 | a2 a4 | } d,2. |
}
\score {
  \new PianoStaff << \new Staff \upper \new Staff \lower >>
  \layout { }
}
