% A melody with what the late page passes add: an 8va line over two bars, direction words
% (a tempo word, cresc. and rit.) and staccato dots and fermatas on the notes.
\version "2.24.0"
\header { title = "Words" tagline = ##f }
\paper { system-count = 4 page-count = 1 }
\score {
  \new Staff \relative c'' {
    \clef treble \key c \major \time 4/4
    c4-.^\markup { \bold "Allegro" } d-. e-. f-. | g2 e | d4 c b a | g1\fermata |
    c4 d_\markup { \italic "cresc." } e f | g2 a | b4 c d e | c1 |
    \ottava #1 c4 d e f | g2 e \ottava #0 | d,4-. c-. b-. a-. | g1\fermata |
    e'4 d c b | a2^\markup { \italic "rit." } g | f4 e d c | c1 |
    \bar "|."
  }
  \layout { }
}
