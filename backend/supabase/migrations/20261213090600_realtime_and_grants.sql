-- Change feeds for the tables the screens subscribe to, and the privileges of the request roles.

-- Full old rows, so that deletes and updates carry group_id / session_id for the feed filters.
alter table public.songs replica identity full;
alter table public.jobs replica identity full;
alter table public.sessions replica identity full;
alter table public.session_players replica identity full;
alter table public.takes replica identity full;
alter table public.mixes replica identity full;

alter publication supabase_realtime
  add table public.songs, public.jobs, public.sessions, public.session_players, public.takes,
            public.mixes;

-- Tables: members read through the row rules; the only direct write is inserting a band.
-- Everything else changes through the procedures below.
revoke all on all tables in schema public from anon, authenticated;
grant select on all tables in schema public to authenticated;
revoke select on public.group_invites from authenticated;
grant insert (name, owner_id) on public.groups to authenticated;

-- Functions: nothing for anonymous callers; the helpers stay internal.
revoke execute on all functions in schema public from public, anon, authenticated;

-- Used inside row rules, evaluated in the caller's role.
grant execute on function
  public.is_group_member(uuid),
  public.is_member_of_path(text),
  public.may_write_song_object(text),
  public.may_write_take_object(text),
  public.may_delete_take_object(text)
to authenticated;

-- The procedures the application calls.
grant execute on function
  public.create_group_invite(uuid),
  public.join_group(text),
  public.register_song(uuid, text, text, text, bigint, text, text),
  public.complete_song_upload(uuid),
  public.cancel_song_upload(uuid),
  public.retry_song(uuid),
  public.save_chart(uuid, integer, jsonb),
  public.create_session(uuid, integer, integer, text),
  public.join_session(uuid, text),
  public.leave_session(uuid),
  public.cancel_session(uuid),
  public.shuffle_session_parts(uuid),
  public.start_session(uuid),
  public.assign_session_part(uuid, uuid, text),
  public.set_session_ready(uuid, boolean, integer),
  public.register_take(uuid, uuid, text, bigint, bigint, bigint, bigint),
  public.complete_take_upload(uuid),
  public.select_take(uuid),
  public.remove_take(uuid),
  public.finish_recording(uuid, double precision),
  public.server_clock(),
  public.set_reveal_ready(uuid, boolean),
  public.schedule_reveal(uuid),
  public.start_mix(uuid, boolean, double precision, text, boolean, boolean),
  public.retry_mix(uuid, boolean)
to authenticated;

-- The processing worker.
grant execute on function
  public.claim_job(text, text[]),
  public.report_job_progress(uuid, text, integer),
  public.finish_song_job(uuid, text, integer, text, text, text, jsonb),
  public.finish_mix_job(uuid, text, integer, text, text),
  public.fail_job(uuid, text, text)
to service_role;

-- Functions added by later migrations start closed as well; each one is granted explicitly.
alter default privileges for role postgres revoke execute on functions from public;
alter default privileges for role postgres in schema public
  revoke execute on functions from anon, authenticated;
