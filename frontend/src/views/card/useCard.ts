import { useRef, useState } from 'react';
import { App, type Candidate, type Photo } from '../../backend';
import type { Nav } from '../nav';
import type { SearchStore } from '../search/useSearch';
import type { MatchingStore } from '../matching/useMatching';
import { editableCopy, newCandidate } from '../card-editor/newCandidate';
import { readAsDataURL } from '../card-editor/readFile';

export type CardStore = ReturnType<typeof useCard>;

/**
 * The card shown in the card view and the copy open in the editor, with everything that changes
 * a card. `matching` is a getter because the suggestions are built after the card store.
 */
export function useCard(nav: Nav, t: (key: string) => string, search: SearchStore, matching: () => MatchingStore) {
  const [edited, setEdited] = useState<Candidate | null>(null);
  const [open, setOpenState] = useState<Candidate | null>(null);
  // Handlers that run after awaits must see the card of now.
  const openRef = useRef(open);
  openRef.current = open;
  const tRef = useRef(t);
  tRef.current = t;

  const setOpen = (card: Candidate | null) => {
    openRef.current = card;
    setOpenState(card);
  };

  const reloadOpen = async () => {
    const current = openRef.current;
    if (!current || !current.id) return;
    try {
      setOpen(await App.GetCandidate(current.id));
    } catch {
      // The card stays as last shown; the next action will report a real problem.
    }
  };

  const startNew = () => {
    setEdited(newCandidate());
    nav.show('form');
  };

  const startEdit = (card: Candidate) => {
    setEdited(editableCopy(card));
    nav.show('form');
  };

  const cancelEdit = () => nav.show(openRef.current ? 'card' : 'search');

  const remove = async (id: number) => {
    if (!window.confirm(tRef.current('Confirm delete card'))) return;
    try {
      await App.DeleteCandidate(id);
      setOpen(null);
      setEdited(null);
      nav.show('search');
      await search.run();
    } catch (err) {
      nav.fail(err);
    }
  };

  /** Throws on failure: the editor shows it in its own line. */
  const save = async (card: Candidate) => {
    const stored = await App.UpsertCandidate(card);
    setOpen(stored);
    nav.show('card');
    void search.run();
    void search.loadFieldOptions();
    void matching().reloadSuggestions();
  };

  const reloadEdited = async (id: number) => {
    setEdited(editableCopy(await App.GetCandidate(id)));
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
      setOpen(await App.GetCandidate(id));
    } catch {
      // The card view keeps what it shows when the status cannot be changed.
    }
  };

  const addPhotos = async (id: number, files: File[]) => {
    if (!id || files.length === 0) return;
    // A photo the store refuses (too large, not an image) is reported; the others still go in.
    for (const file of files) {
      try {
        const data = await readAsDataURL(file);
        await App.AddCandidatePhotoBase64(id, file.name, data);
      } catch (err) {
        nav.fail(err);
      }
    }
    try {
      await reloadEdited(id);
    } catch (err) {
      nav.fail(err);
    }
  };

  const deletePhoto = async (id: number, photo: Photo) => {
    if (!id) return;
    try {
      await App.DeleteCandidatePhoto(photo.id);
      await reloadEdited(id);
    } catch (err) {
      nav.fail(err);
    }
  };

  const exportPDF = async (id: number) => {
    try {
      const path = await App.ExportCandidatePDF(id);
      if (path) await App.OpenExternalURL(path);
    } catch (err) {
      nav.fail(err);
    }
  };

  return {
    edited,
    setEdited,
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
    addPhotos,
    deletePhoto,
    exportPDF,
  };
}
