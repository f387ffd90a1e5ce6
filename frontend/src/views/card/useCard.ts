import { useRef, useState } from 'react';
import { App, errorText, type Candidate, type Photo } from '../../backend';
import type { Nav, ViewName } from '../nav';
import type { SearchStore } from '../search/useSearch';
import type { MatchingStore } from '../matching/useMatching';
import { editableCopy, newCandidate } from '../card-editor/newCandidate';
import { readAsDataURL } from '../card-editor/readFile';
import { CARD_CHANGED_ELSEWHERE, editorHoldsWork, keepTyped, reapplyTyped, withBase } from '../card-editor/unsaved';
import { decodesAsImage, photoProblem, readHead } from '../card-editor/photoCheck';
import { askConfirm } from '../../components/ConfirmDialog';
import { k } from '../../i18n';

export type CardStore = ReturnType<typeof useCard>;

/** One chosen file on its way to the card. */
export interface Upload {
  key: number;
  name: string;
  state: 'waiting' | 'sending' | 'done' | 'refused';
  /** Why the page's own check refused it: a dictionary key. */
  message?: string;
  /** Why the backend refused it, in its own words. */
  backendMessage?: string;
}

let uploadKey = 0;

/**
 * The card shown in the card view and the copy open in the editor, with everything that changes
 * a card. `matching` is a getter because the suggestions are built after the card store.
 */
export function useCard(nav: Nav, t: (key: string) => string, search: SearchStore, matching: () => MatchingStore) {
  const [edited, setEditedState] = useState<Candidate | null>(null);
  const [open, setOpenState] = useState<Candidate | null>(null);
  const [uploads, setUploads] = useState<Upload[]>([]);
  const [exported, setExported] = useState('');
  // The fields changed elsewhere since the editor opened the card, after a save was refused.
  const [changedElsewhere, setChangedElsewhere] = useState<string[]>([]);
  // Handlers that run after awaits must see the card of now.
  const openRef = useRef(open);
  openRef.current = open;
  const editedRef = useRef(edited);
  editedRef.current = edited;
  // The card as the editor received it; what differs from it is the user's unsaved work.
  const pristineRef = useRef<Candidate | null>(null);
  const tRef = useRef(t);
  tRef.current = t;
  // Fields whose typed text cannot be stored yet (an impossible date): work all the same.
  const invalidRef = useRef(new Set<string>());
  const [invalidFields, setInvalidFields] = useState<string[]>([]);
  // Where the editor was opened from, which Cancel goes back to.
  const cameFromRef = useRef<ViewName>('search');

  const setOpen = (card: Candidate | null) => {
    openRef.current = card;
    setOpenState(card);
    setExported('');
  };

  const setEdited = (card: Candidate | null) => {
    editedRef.current = card;
    setEditedState(card);
  };

  const beginEdit = (card: Candidate) => {
    const from = nav.current();
    if (from !== 'form') cameFromRef.current = from;
    invalidRef.current = new Set();
    setInvalidFields([]);
    pristineRef.current = card;
    setUploads([]);
    setChangedElsewhere([]);
    setEdited(card);
  };

  const unsaved = () => editorHoldsWork(pristineRef.current, editedRef.current, invalidRef.current.size);

  const markInvalid = (field: string, invalid: boolean) => {
    const set = invalidRef.current;
    if (set.has(field) === invalid) return;
    if (invalid) set.add(field);
    else set.delete(field);
    setInvalidFields([...set]);
  };

  /**
   * Whether the editor may be left: at once when nothing typed is unsaved, else once the user
   * has answered (and let it go).
   */
  const mayLeave = (): boolean | Promise<boolean> => {
    if (!unsaved()) return true;
    return askConfirm(tRef.current('confirm.discard_changes'), { yes: k('confirm.discard_yes'), danger: true }).then((yes) => {
      if (yes) pristineRef.current = null;
      return yes;
    });
  };

  const reloadOpen = async () => {
    const current = openRef.current;
    if (!current || !current.id) return;
    try {
      const card = await App.GetCandidate(current.id);
      openRef.current = card;
      setOpenState(card);
    } catch {
      // The card stays as last shown; the next action will report a real problem.
    }
  };

  const startNew = async () => {
    if (!(await nav.leaveEditor())) return;
    beginEdit(newCandidate());
    nav.show('form');
  };

  const startEdit = (card: Candidate) => {
    beginEdit(editableCopy(card));
    nav.show('form');
  };

  const cancelEdit = () => {
    const back = cameFromRef.current;
    nav.show(back === 'card' && !openRef.current ? 'search' : back);
  };

  const remove = async (id: number) => {
    if (!(await askConfirm(tRef.current('Confirm delete card'), { yes: k('Delete'), danger: true }))) return;
    try {
      await App.DeleteCandidate(id);
      setOpen(null);
      pristineRef.current = null;
      setEdited(null);
      nav.show('search');
      await search.run();
    } catch (err) {
      nav.fail(err);
    }
  };

  /**
   * Throws on failure: the editor shows it in its own line. When the card was changed
   * elsewhere since it was opened, the editor gets the current card with the user's changes
   * laid over it and the fields that changed there, and the user saves again.
   */
  const save = async (card: Candidate) => {
    const loaded = pristineRef.current;
    let stored: Candidate;
    try {
      stored = await App.UpsertCandidate(withBase(card, loaded));
    } catch (err) {
      if (loaded && card.id && errorText(err) === CARD_CHANGED_ELSEWHERE) await takeCurrent(loaded, card);
      throw err;
    }
    pristineRef.current = null;
    setChangedElsewhere([]);
    setOpen(stored);
    nav.show('card');
    void search.run();
    void search.loadFieldOptions();
    void matching().reloadSuggestions();
  };

  const takeCurrent = async (loaded: Candidate, card: Candidate) => {
    const current = editableCopy(await App.GetCandidate(card.id));
    const { card: merged, changedElsewhere: fields } = reapplyTyped(loaded, editedRef.current ?? card, current);
    pristineRef.current = current;
    setEdited(merged);
    setChangedElsewhere(fields);
  };

  // The backend changed the stored card under the editor: take what it owns, keep what was typed.
  const reloadEdited = async (id: number) => {
    const stored = editableCopy(await App.GetCandidate(id));
    const current = editedRef.current;
    pristineRef.current = pristineRef.current ? keepTyped(pristineRef.current, stored) : stored;
    setEdited(current && current.id === id ? keepTyped(current, stored) : stored);
  };

  const setEditedStatus = async (id: number, frozen: boolean) => {
    try {
      await (frozen ? App.FreezeCandidate(id) : App.UnfreezeCandidate(id));
      await reloadEdited(id);
    } catch (err) {
      nav.fail(err);
    }
  };

  const setOpenStatus = async (id: number, frozen: boolean) => {
    try {
      await (frozen ? App.FreezeCandidate(id) : App.UnfreezeCandidate(id));
      const card = await App.GetCandidate(id);
      openRef.current = card;
      setOpenState(card);
    } catch (err) {
      // The card view keeps what it shows, and says why (the card may have been deleted meanwhile).
      nav.fail(err);
    }
  };

  const addPhotos = async (id: number, files: File[]) => {
    if (!id || files.length === 0) return;
    const batch: Upload[] = files.map((f) => ({ key: ++uploadKey, name: f.name, state: 'waiting' }));
    const update = (key: number, change: Partial<Upload>) =>
      setUploads((list) => list.map((u) => (u.key === key ? { ...u, ...change } : u)));
    setUploads(batch);
    // Each file stands alone: one refused file does not keep the others from the card.
    for (let i = 0; i < files.length; i++) {
      const file = files[i];
      const key = batch[i].key;
      try {
        let problem = photoProblem(file.size, await readHead(file));
        if (!problem && !(await decodesAsImage(file))) problem = 'is damaged and cannot be shown; it was not added';
        if (problem) {
          update(key, { state: 'refused', message: problem });
          continue;
        }
        update(key, { state: 'sending' });
        await App.AddCandidatePhotoBase64(id, file.name, await readAsDataURL(file));
        update(key, { state: 'done' });
      } catch (err) {
        update(key, { state: 'refused', backendMessage: errorText(err) });
      }
    }
    setUploads((list) => list.filter((u) => u.state !== 'done'));
    try {
      await reloadEdited(id);
    } catch (err) {
      nav.fail(err);
    }
  };

  const deletePhoto = async (id: number, photo: Photo) => {
    if (!id) return;
    if (!(await askConfirm(tRef.current('Delete this photo?'), { yes: k('Delete'), danger: true }))) return;
    try {
      await App.DeleteCandidatePhoto(photo.id);
      await reloadEdited(id);
    } catch (err) {
      nav.fail(err);
    }
  };

  /** Writes the card's document; where it went is shown with the way to open it. */
  const exportPDF = async (id: number) => {
    try {
      const path = await App.ExportCandidatePDF(id);
      if (path) setExported(path);
    } catch (err) {
      nav.fail(err);
    }
  };

  return {
    edited,
    setEdited,
    changedElsewhere,
    unsaved: editorHoldsWork(pristineRef.current, edited, invalidFields.length),
    invalidFields,
    markInvalid,
    mayLeave,
    open,
    openRef,
    setOpen,
    reloadOpen,
    startNew,
    startEdit,
    cancelEdit,
    remove,
    save,
    setEditedStatus,
    setOpenStatus,
    uploads,
    addPhotos,
    deletePhoto,
    exported,
    dismissExport: () => setExported(''),
    exportPDF,
  };
}

/** Opens an exported file with the system's viewer; a failure goes to the error strip. */
export async function openExported(nav: Nav, path: string) {
  try {
    await App.OpenExternalURL(path);
  } catch (err) {
    nav.fail(err);
  }
}
