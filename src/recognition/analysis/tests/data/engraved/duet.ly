% Two unrelated staves: five systems, joined only by the line at the start of each system.
\version "2.24.0"
\header { title = "Duet" tagline = ##f }
\paper { system-count = 5 page-count = 1 }
\score {
  <<
    \new Staff \relative c'' { \time 2/4 \repeat unfold 10 { c8 d e f | g4 g | a8 g f e | d2 | } }
    \new Staff \relative c' { \clef bass \time 2/4 \repeat unfold 10 { c4 c | e e | f f | g2 | } }
  >>
  \layout { }
}
