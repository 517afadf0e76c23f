% Curves and markings: slurs, ties, tuplets, voltas, hairpins, fingerings, arpeggios, articulations.
\version "2.24.0"
\header { title = "Curves" tagline = ##f }
\paper { system-count = 6 page-count = 1 }
\score {
  \new Staff \relative c'' {
    \clef treble \key c \major \time 4/4
    \repeat volta 2 {
      c4-1( d-2 e-3 f-4) | g2~ g4 r | \tuplet 3/2 { a8 g f } \tuplet 3/2 { e d c } d2 |
      <c e g>4\arpeggio <d f a>\arpeggio c2\< | e4\! d c b\> | c1\! |
    }
    \alternative { { g4-. a-> b-- c-^ | } { g4\fermata a-. b2 | } }
    \tuplet 3/2 { c4( d e) } f2 | e4( d8 c) d2~ | d1 |
    \bar "|."
  }
  \layout { }
}
