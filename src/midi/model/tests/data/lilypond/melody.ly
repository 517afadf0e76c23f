\version "2.24.0"
\score {
  \new Staff \relative c'' {
    \time 4/4 \tempo 4 = 120
    c4 d e~ e | \tuplet 3/2 { f8 g a } b2. ~ | b4 c2 r4 |
  }
  \midi { }
}
