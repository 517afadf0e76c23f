\version "2.24.0"
\score {
  <<
    \new Staff \relative c'' {
      \key g \major \time 3/4
      g4 a b | d2. |
      \key f \major \time 2/4
      f,4 bes | a2 |
    }
    \new Staff \relative c {
      \clef bass \key g \major \time 3/4
      g2. ~ | g2 d4 |
      \key f \major \time 2/4
      f2 | c4 f |
    }
  >>
  \midi { }
}
