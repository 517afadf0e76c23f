% Two voices on one staff in beamed groups, rests of every length, whole notes and grace notes.
\version "2.24.0"
\header { title = "Voices" tagline = ##f }
\paper { system-count = 6 page-count = 1 }
\score {
  \new Staff \relative c'' {
    \clef treble \key d \major \time 4/4
    \repeat unfold 2 {
      << { e8 fis g a b4 a8 g | fis16 g a b c8 b a2 } \\ { c,8 d e fis g4 fis8 e | d16 e fis g a8 g fis2 } >> |
      r1 | r2 r4 r8 r16 r32 r32 | c1 | \grace { b16 } c2 \acciaccatura { d8 } c2 |
      << { d4 e8 fis g2 } \\ { b,4 c8 d e2 } >> | d1 |
    }
    \bar "|."
  }
  \layout { }
}
