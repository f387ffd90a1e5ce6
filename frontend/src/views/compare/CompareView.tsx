import { useEffect, useState, type ReactNode } from 'react';
import { FileDown } from 'lucide-react';
import { App, type Candidate, type CompareResult, type ScoreExplanation } from '../../backend';
import type { Translate } from '../../i18n';
import { AsyncButton } from '../../components/AsyncButton';
import { PhotoImg } from '../../components/PhotoImg';
import { BackArrow } from '../../components/BackArrow';
import { PhotoLightbox } from '../../components/PhotoLightbox';
import { ScoreBreakdown } from '../../components/ScoreBreakdown';
import { fullName } from '../../components/status';
import { canStartFromCompare, compareRows, paragraphsOf, rowMatches, scoreClass } from './compare';

interface Props {
  t: Translate;
  comparison: CompareResult | null;
  onBack: () => void;
  onExportPDF: (a: number, b: number) => Promise<void> | void;
  onManageMeetings: (partnerId: number) => Promise<void> | void;
  onReject: (partnerId: number) => void;
  /** Where the last export went, under the buttons. */
  exportNotice?: ReactNode;
}

export function CompareView({ t, comparison, onBack, onExportPDF, onManageMeetings, onReject, exportNotice }: Props) {
  const [viewer, setViewer] = useState<{ who: 'a' | 'b'; index: number }>({ who: 'a', index: -1 });
  const [explanation, setExplanation] = useState<ScoreExplanation | null>(null);
  const idA = comparison?.a?.id ?? 0;
  const idB = comparison?.b?.id ?? 0;
  useEffect(() => {
    setExplanation(null);
    if (!idA || !idB) return;
    let current = true;
    App.ExplainScore(idA, idB)
      .then((e) => current && setExplanation(e))
      .catch(() => {
        /* the score is shown without its breakdown */
      });
    return () => {
      current = false;
    };
  }, [idA, idB, comparison]);
  const back = (
    <button type="button" className="btn" onClick={onBack}>
      <BackArrow /> {t('Back')}
    </button>
  );
  if (!comparison || !comparison.a || !comparison.b) {
    return (
      <div className="view">
        {back}
        <div className="panel muted">{t('No compare data')}</div>
      </div>
    );
  }
  const { a, b, score } = comparison;
  const rows = compareRows(a, b, t);
  const matching = rows.filter(rowMatches).length;
  const startOk = canStartFromCompare(a, b);
  const strip = (who: 'a' | 'b', c: Candidate) => (
    <div className="compare-photos">
      <h2>
        <bdi>{fullName(c)}</bdi>
      </h2>
      {c.photos && c.photos.length > 0 ? (
        <div className="photos small">
          {c.photos.map((p, i) => (
            <button
              key={p.id}
              type="button"
              className="thumb-btn"
              aria-label={`${t('Photos')} ${i + 1}`}
              onClick={() => setViewer({ who, index: i })}
            >
              <PhotoImg t={t} className="thumb80" photo={p} alt="" />
            </button>
          ))}
        </div>
      ) : (
        <div className="muted">{t('No photos')}</div>
      )}
    </div>
  );
  const value = (v: string, match: boolean, ltr?: boolean, paragraphs?: boolean) =>
    v.trim() === '' ? (
      <span className="missing">—</span>
    ) : paragraphs ? (
      <div className={match ? 'match paragraphs' : 'paragraphs'}>
        {paragraphsOf(v).map((line, i) => (
          <p key={i} dir="auto">
            {line}
          </p>
        ))}
      </div>
    ) : (
      <bdi className={match ? 'match' : undefined} dir={ltr ? 'ltr' : 'auto'}>
        {v}
      </bdi>
    );

  return (
    <div className="view compare-view">
      <h1 className="visually-hidden">
        {t('Compare')}: <bdi>{fullName(a)}</bdi> ↔ <bdi>{fullName(b)}</bdi>
      </h1>
      <div className="actions">
        {back}
        <AsyncButton className="btn" icon={<FileDown size={16} />} onRun={() => (a.id && b.id ? onExportPDF(a.id, b.id) : undefined)}>
          {t('Export PDF')}
        </AsyncButton>
        <AsyncButton
          className="btn primary"
          disabled={!startOk}
          title={startOk ? undefined : t('Cannot start meetings while busy')}
          onRun={() => onManageMeetings(b.id)}
        >
          {t('Manage meetings')}
        </AsyncButton>
        <button type="button" className="btn danger" onClick={() => onReject(b.id)}>
          {t('Reject match')}
        </button>
      </div>
      {exportNotice}
      <section className="panel score-panel">
        <div className="muted">{t('Compatibility')}</div>
        <div className={`score ${scoreClass(score)}`}>{score}%</div>
        {explanation ? (
          <ScoreBreakdown t={t} explanation={explanation} nameA={fullName(a)} nameB={fullName(b)} shownScore={score} className="inline" />
        ) : null}
        <div>
          {matching} / {rows.length} {t('Matching fields')}
        </div>
      </section>
      <section className="panel compare-strip">
        {strip('a', a)}
        {strip('b', b)}
      </section>
      <section className="panel">
        <table className="data-table compare-table">
          <thead>
            <tr>
              <th className="pad">{t('Field')}</th>
              <th className="pad">
                <bdi>{fullName(a)}</bdi>
                <div className="sub muted">
                  <bdi>{a.hebrewBirthLabel}</bdi>
                </div>
              </th>
              <th className="pad">
                <bdi>{fullName(b)}</bdi>
                <div className="sub muted">
                  <bdi>{b.hebrewBirthLabel}</bdi>
                </div>
              </th>
            </tr>
          </thead>
          <tbody>
            {rows.map((r) => {
              const m = rowMatches(r);
              return (
                <tr key={r.key} className={m ? 'match-row' : undefined}>
                  <td>{t(r.key)}</td>
                  <td>{value(r.a, m, r.ltr, r.paragraphs)}</td>
                  <td>{value(r.b, m, r.ltr, r.paragraphs)}</td>
                </tr>
              );
            })}
          </tbody>
        </table>
      </section>
      <PhotoLightbox
        t={t}
        photos={viewer.who === 'a' ? a.photos : b.photos}
        index={viewer.index}
        onIndexChange={(index) => setViewer({ ...viewer, index })}
        onClose={() => setViewer({ ...viewer, index: -1 })}
      />
    </div>
  );
}
