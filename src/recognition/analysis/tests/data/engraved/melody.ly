% One staff, six systems: a folk-like melody with ledger lines, slurs, ties and dynamics.
\version "2.24.0"
\header { title = "Melody" composer = "Quavermont test page" tagline = ##f }
\paper { system-count = 6 page-count = 1 }
\score {
  \new Staff \relative c'' {
    \clef treble \key g \major \time 3/4
    \repeat unfold 4 {
      d4\p( b g) | a8 b c d e fis | g2. ~ | g4 fis e |
      d4. c8 b4 | a2 r4 | c'4\f b a | g2. |
      e,4 fis g | a b c | d2 d,4 | g2. \bar "||"
    }
    \bar "|."
  }
  \layout { }
}
