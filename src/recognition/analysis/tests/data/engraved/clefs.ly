% Keys and times in treble, bass and the four C clefs, with changes inside the systems.
\version "2.24.0"
\header { title = "Clefs and keys" tagline = ##f }
\paper { system-count = 6 page-count = 1 }
\score {
  \new Staff \relative c' {
    \clef treble \key a \major \time 3/4 c4 d e | f2. | \key f \major \time 2/4 g4 a | b2 | \break
    \clef bass \key ees \major \time 4/4 c,4 d e f | g1 | \key e \major \time 6/8 a8 b c d e f | \break
    \clef soprano \key bes \major \time 3/4 c'4 d e | f2. | \key d \major c4 d e | \break
    \clef mezzosoprano \key aes \major \time 4/4 c4 d e f | \key b \major \time 2/2 g1 | \break
    \clef alto \key g \major \time 3/8 c,8 d e | f4. | \key c \major \time 5/4 g4 a b c d | \break
    \clef tenor \key des \major \time 4/4 c,4 d e f | \key cis \major g1 |
    \bar "|."
  }
  \layout { }
}
