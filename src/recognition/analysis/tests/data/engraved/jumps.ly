% A melody over a percussion staff on four forced systems: a segno and a coda mark over measure
% starts, octave lines above (8va) and below (8vb), and fermatas above and below dotted notes and
% a dotted rest, their dots close by. The percussion staff starts every system with its clef.
\version "2.24.0"
\header { title = "Jumps" tagline = ##f }
\paper { system-count = 4 page-count = 1 ragged-last = ##f }
melody = \relative c'' {
  \clef treble \key c \major \time 4/4
  c4 d e f | \segnoMark 1 g2.\fermata a4 | b4. c8 d4 e | \break
  \ottava #1 \set Staff.ottavation = \markup \italic \bold \concat { 8 \super va } f4 g a b | c2.\fermata \ottava #0 r4 | g,4. a8 b4 c | \break
  d4 c b a | \codaMark 1 g2._\fermata e4 | \ottava #-1 \set Staff.ottavation = \markup \italic \bold \concat { 8 \super vb } c,4 b a b | \ottava #0 r4.\fermata e'8 d2 | \break
  c4 e g e | f2. d4 | c1\fermata |
  \bar "|."
}
beats = \relative c' {
  \clef percussion \time 4/4
  c4 c c c | c2. c4 | c8 c c c c4 c | \break
  c4 c c c | c2. r4 | c4. c8 c4 c | \break
  c4 c c c | c2. c4 | c4 c c c | r4. c8 c2 | \break
  c4 c c c | c2. c4 | c1 |
}
\score {
  << \new Staff \melody \new Staff \beats >>
  \layout { }
}
