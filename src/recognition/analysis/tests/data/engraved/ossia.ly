% One staff, five systems of four measures, and over the third measure of the second system a
% small ossia staff with another reading of that measure, two spaces clear of the staff under it.
\version "2.24.0"
\header { title = "Ossia" tagline = ##f }
\paper { page-count = 1 ragged-last = ##f }
\layout { \context { \Score \override NonMusicalPaperColumn.line-break-permission = ##f } }
\score {
  \new Staff = "main" \relative c'' {
    \clef treble \key f \major \time 4/4
    c4 a f a | bes2 g | a4 c f c | a1 | \break
    g4 bes d bes | a2 f |
    <<
      { g4 a bes c }
      \new Staff \with {
        \remove "Time_signature_engraver"
        alignAboveContext = "main"
        fontSize = #-3
        \override StaffSymbol.staff-space = #(magstep -3)
        \override StaffSymbol.thickness = #(magstep -3)
        firstClef = ##f
        \override VerticalAxisGroup.staff-staff-spacing = #'((basic-distance . 0) (minimum-distance . 0) (padding . 2))
      } { g8 a bes c d c bes a }
    >>
    f1 | \break
    d'4 c bes a | g2 c | a4 f g e | f1 | \break
    a4 bes c d | c2 a | bes4 g e c | f2 r | \break
    c'4 a f a | bes g e c | f4 a g e | f1 \bar "|."
  }
  \layout { }
}
