% Two voices a second apart on one staff: the lower voice's head moves beside the upper's, and the
% upper voice's stem up and the lower voice's stem down meet on one vertical line.
\version "2.24.0"
\header { title = "Two voices" tagline = ##f }
\paper { system-count = 6 page-count = 1 }
\score {
  \new Staff \relative c'' {
    \clef treble \key c \major \time 4/4
    \repeat unfold 3 {
      << { e4 f g a | b2 c | d4 c b a | g1 } \\ { d4 e f g | a2 b | c4 b a g | f1 } >> |
      << { c4 d e f | g8 a b c d4 c | b4 a g2 } \\ { b,4 c d e | f8 g a b c4 b | a4 g f2 } >> |
      << { a4 b c d | e2 d } \\ { g,4 a b c | d2 c } >> |
    }
    \bar "|."
  }
  \layout { }
}
