% Four voices over a piano: two systems of six staves, a choir bracket and a piano brace.
\version "2.24.0"
\header { title = "Choir" tagline = ##f }
\paper { system-count = 2 page-count = 1 #(set-paper-size "a4") }
\layout { \context { \Staff \RemoveEmptyStaves \override VerticalAxisGroup.remove-first = ##f } }
soprano = \relative c'' { \repeat unfold 2 { g4 g a b | c2 b | a4 a g fis | g1 | } }
alto = \relative c' { \repeat unfold 2 { d4 d e d | e2 d | e4 d d c | b1 | } }
tenor = \relative c' { \repeat unfold 2 { b4 b c d | c2 d | c4 a b a | g1 | } }
bass = \relative c { \repeat unfold 2 { g4 g c g | a2 g | c4 d d d | g,1 | } }
\score {
  <<
    \new ChoirStaff <<
      \new Staff { \time 4/4 \soprano }
      \new Staff { \time 4/4 \alto }
      \new Staff { \clef "treble_8" \time 4/4 \tenor }
      \new Staff { \clef bass \time 4/4 \bass }
    >>
    \new PianoStaff <<
      \new Staff { \time 4/4 << \soprano \\ \alto >> }
      \new Staff { \clef bass \time 4/4 << \tenor \\ \bass >> }
    >>
  >>
  \layout { }
}
