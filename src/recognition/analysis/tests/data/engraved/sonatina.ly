% A held-out piano page: treble and bass staves, accidentals, dotted notes, chords, rests, ties and
% beams; no tuplets, grace notes or text. No net is ever trained on it.
\version "2.24.0"
\header { tagline = ##f }
\paper { system-count = 4 page-count = 1 }
upper = \relative c'' {
  \clef treble \key g \major \time 3/4
  \repeat unfold 2 {
    b4. a8 g4 | d'8 c b a g fis | e4 r8 e fis gis | a2. |
    <b d>4 <a c> <g b> | c4.\( b8 a4\) | r4 cis8 d e4~ | e4 d2 |
    g,8 b d g fis e | dis4 e r | c8. b16 a4 <fis a> | g2 r4 |
  }
  \bar "|."
}
lower = \relative c {
  \clef bass \key g \major \time 3/4
  \repeat unfold 2 {
    g4 <b d> <b d> | fis <a d> <a d> | c, <e g> <e gis> | a,2 r4 |
    g'2. | fis2 r4 | a,4 a'8 g fis e | d2.~ |
    d4 g, b | b'2 e,4 | d4. c8 d4 | <g, d'>2. |
  }
  \bar "|."
}
\score {
  \new PianoStaff << \new Staff \upper \new Staff \lower >>
  \layout { }
}
