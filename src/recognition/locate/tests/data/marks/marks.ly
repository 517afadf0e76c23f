% Dynamics and pedal marks under a melody: every dynamics marking the recogniser knows, several
% times each, and the sustain pedal's Ped. and star; quarter notes and half notes only.
\version "2.24.0"
\header { title = "Marks" tagline = ##f }
\paper { system-count = 6 page-count = 1 }
\score {
  \new Staff \relative c'' {
    \clef treble \key c \major \time 4/4
    \repeat unfold 2 {
      c4\pp d e\p f | g2\mp e\mf | d4\f c b\ff a | g2\fp b\sf | c4\sfz e g2 |
      c,4\sustainOn d e f\sustainOff | g2\p e\sustainOn | d4 c\sustainOff b\f a | g1\mf |
      e'4\sf d c\pp b | a2\fp g\sustainOn | f4\ff e d\sustainOff c | d2\sfz e\mp | c1 |
    }
    \bar "|."
  }
  \layout { }
}
