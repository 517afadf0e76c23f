% One staff, nine forced systems of three measures, each opening with its own time signature in
% numbers: 2/4, 3/4, 4/4, 5/4, 6/8, 9/8, 12/8, 3/8 and 2/2.
\version "2.24.0"
\header { title = "Time signatures" tagline = ##f }
\paper { page-count = 1 ragged-last = ##f }
\layout { \context { \Score \override NonMusicalPaperColumn.line-break-permission = ##f } }
\score {
  \new Staff \relative c'' {
    \numericTimeSignature \clef treble
    \time 2/4 c4 d | e2 | d4 c | \break
    \time 3/4 c4 d e | f2 e4 | d2. | \break
    \time 4/4 c4 d e f | g1 | f4 e d c | \break
    \time 5/4 c4 d e f g | a2. g2 | f4 e d c b | \break
    \time 6/8 c8 d e f g a | g4. e4. | c2. | \break
    \time 9/8 c8 d e f g a g f e | d4. e4. f4. | g2. r4. | \break
    \time 12/8 c8 d e f g a b a g f e d | c2. e2. | g1. | \break
    \time 3/8 c8 d e | f4 e8 | d4. | \break
    \time 2/2 c2 d | e1 | d2 c |
    \bar "|."
  }
  \layout { }
}
