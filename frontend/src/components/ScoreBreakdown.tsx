import type { ScoreExplanation } from '../backend';
import type { Translate } from '../i18n';
import { breakdownLines, formatPoints } from './scoreBreakdown';

interface Props {
  t: Translate;
  explanation: ScoreExplanation;
  nameA: string;
  nameB: string;
  shownScore?: number;
  id?: string;
  className?: string;
}

/** The score summed rule by rule; gains and losses in their colours. */
export function ScoreBreakdown({ t, explanation, nameA, nameB, shownScore, id, className }: Props) {
  const lines = breakdownLines(explanation, t, nameA, nameB, shownScore);
  const total = shownScore ?? explanation.score;
  return (
    <div id={id} className={`score-breakdown ${className ?? ''}`}>
      <div className="sb-title">{t('Score breakdown')}</div>
      <table>
        <tbody>
          {lines.map((l, i) => (
            <tr key={i}>
              <td>{l.label}</td>
              <td
                dir="ltr"
                className={l.points === undefined ? 'sb-num' : l.points > 0 ? 'sb-num gain' : l.points < 0 ? 'sb-num loss' : 'sb-num'}
              >
                {l.value !== undefined ? l.value : l.points !== undefined ? formatPoints(l.points) : ''}
              </td>
            </tr>
          ))}
          <tr className="sb-total">
            <td>{t('Total score')}</td>
            <td dir="ltr" className="sb-num">
              {total}
            </td>
          </tr>
        </tbody>
      </table>
    </div>
  );
}
