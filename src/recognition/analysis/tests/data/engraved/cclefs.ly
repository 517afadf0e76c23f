% The four C clefs, each opening its own staff, with notes on, between and beyond the lines.
\version "2.24.0"
\header { title = "C clefs" tagline = ##f }
\paper { system-count = 3 page-count = 1 }
\score {
  \new StaffGroup <<
    \new Staff \fixed c' { \clef soprano \key f \major \time 4/4
      a,4 b, c d | e f g a | b c' d' e' | f'1 |
      d'8 c' b a g f e d | c1 | e4 g b g | c1 | b,2 a, | c1 \bar "|." }
    \new Staff \fixed c' { \clef mezzosoprano \key f \major \time 4/4
      f,4 g, a, b, | c d e f | g a b c' | d'1 |
      b8 a g f e d c b, | a,1 | c4 e g e | a,1 | g,2 f, | a,1 \bar "|." }
    \new Staff \fixed c' { \clef alto \key f \major \time 4/4
      d,4 e, f, g, | a, b, c d | e f g a | b1 |
      g8 f e d c b, a, g, | f,1 | a,4 c e c | f,1 | e,2 d, | f,1 \bar "|." }
    \new Staff \fixed c' { \clef tenor \key f \major \time 4/4
      b,,4 c, d, e, | f, g, a, b, | c d e f | g1 |
      e8 d c b, a, g, f, e, | d,1 | f,4 a, c a, | d,1 | c,2 b,, | d,1 \bar "|." }
  >>
  \layout { }
}
