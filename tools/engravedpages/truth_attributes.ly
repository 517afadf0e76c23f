% Included before every engraved test page when its SVG is made: every grob kind that the ground
% truth lists carries its kind and values as SVG attributes, so the truth tool can read the
% engraved objects and their boxes from LilyPond's own drawing.
#(define (qm-number grob prop)
   (let ((v (ly:grob-property grob prop #f)))
     (cond ((number? v) (number->string v))
           ((boolean? v) (if v "1" "0"))
           (else ""))))
#(define (qm-list-length grob prop)
   (let ((v (ly:grob-property grob prop '())))
     (if (list? v) (number->string (length v)) "0")))
#(define (qm-beams-at stem side)
   (let ((beaming (ly:grob-property stem 'beaming #f)))
     (if (pair? beaming)
         (let ((v (if (eq? side LEFT) (car beaming) (cdr beaming))))
           (number->string (if (list? v) (length v) 0)))
         "0")))
#(define (qm-attrs kind . extra)
   (lambda (grob)
     (append
      (list (cons 'class "qm") (cons 'data-kind kind))
      (map (lambda (entry) (cons (car entry) ((cdr entry) grob))) extra))))
#(define (qm-grace grob)
   (let ((size (ly:grob-property grob 'font-size 0)))
     (if (and (number? size) (< size -1)) "1" "0")))
#(define (qm-stem-flags stem)
   (let ((log (ly:grob-property stem 'duration-log 2))
         (beam (ly:grob-object stem 'beam)))
     (if (ly:grob? beam) "0" (number->string (max 0 (- log 2))))))
#(define (qm-text grob)
   (let ((t (ly:grob-property grob 'text #f)))
     (if (string? t) t "")))
#(define (qm-fraction grob)
   (let ((f (ly:grob-property grob 'fraction #f)))
     (if (pair? f) (format #f "~a/~a" (car f) (cdr f)) "")))
#(define (qm-glyph grob)
   (let ((g (ly:grob-property grob 'glyph-name #f)))
     (if (string? g) g "")))
#(define (qm-direction grob)
   (let ((d (ly:grob-property grob 'direction #f)))
     (if (number? d) (number->string d) "")))
\layout {
  \context {
    \Score
    \override BarLine.output-attributes = #(qm-attrs "barline" (cons 'data-glyph qm-glyph))
    \override VoltaBracket.output-attributes = #(qm-attrs "volta")
  }
  \context {
    \Staff
    \override StaffSymbol.output-attributes = #(qm-attrs "staff" (cons 'data-lines (lambda (g) (qm-number g 'line-count))))
    \override Clef.output-attributes = #(qm-attrs "clef" (cons 'data-glyph qm-glyph))
    \override KeySignature.output-attributes = #(qm-attrs "key" (cons 'data-count (lambda (g) (qm-list-length g 'alteration-alist))))
    \override KeyCancellation.output-attributes = #(qm-attrs "keycancel" (cons 'data-count (lambda (g) (qm-list-length g 'alteration-alist))))
    \override TimeSignature.output-attributes = #(qm-attrs "time" (cons 'data-fraction qm-fraction))
    \override BarLine.output-attributes = #(qm-attrs "barline" (cons 'data-glyph qm-glyph))
  }
  \context {
    \Voice
    \override NoteHead.output-attributes = #(qm-attrs "head" (cons 'data-pos (lambda (g) (qm-number g 'staff-position))) (cons 'data-dur (lambda (g) (qm-number g 'duration-log))) (cons 'data-grace qm-grace))
    \override Stem.output-attributes = #(qm-attrs "stem" (cons 'data-dir qm-direction) (cons 'data-dur (lambda (g) (qm-number g 'duration-log))) (cons 'data-left (lambda (g) (qm-beams-at g LEFT))) (cons 'data-right (lambda (g) (qm-beams-at g RIGHT))) (cons 'data-flags qm-stem-flags) (cons 'data-grace qm-grace))
    \override Flag.output-attributes = #(qm-attrs "flag")
    \override Beam.output-attributes = #(qm-attrs "beam")
    \override Accidental.output-attributes = #(qm-attrs "accidental" (cons 'data-alter (lambda (g) (qm-number g 'alteration))))
    \override Dots.output-attributes = #(qm-attrs "dots" (cons 'data-count (lambda (g) (qm-number g 'dot-count))))
    \override Rest.output-attributes = #(qm-attrs "rest" (cons 'data-dur (lambda (g) (qm-number g 'duration-log))) (cons 'data-pos (lambda (g) (qm-number g 'staff-position))))
    \override MultiMeasureRest.output-attributes = #(qm-attrs "rest" (cons 'data-dur (lambda (g) "0")))
    \override Slur.output-attributes = #(qm-attrs "slur" (cons 'data-dir qm-direction))
    \override PhrasingSlur.output-attributes = #(qm-attrs "slur" (cons 'data-dir qm-direction))
    \override Tie.output-attributes = #(qm-attrs "tie" (cons 'data-dir qm-direction))
    \override Hairpin.output-attributes = #(qm-attrs "hairpin" (cons 'data-grow (lambda (g) (qm-number g 'grow-direction))))
    \override TupletBracket.output-attributes = #(qm-attrs "tuplet")
    \override TupletNumber.output-attributes = #(qm-attrs "tupletnumber")
    \override Fingering.output-attributes = #(qm-attrs "fingering" (cons 'data-text qm-text))
    \override Arpeggio.output-attributes = #(qm-attrs "arpeggio")
    \override Script.output-attributes = #(qm-attrs "articulation" (cons 'data-dir qm-direction))
  }
}
